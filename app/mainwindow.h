#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>
#include <QStringList>

#include "parameters.h"

class QAction;
class QDomDocument;
class QDomElement;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QToolBar;
class WSerial;

// The serial line settings, read from the settings store at start-up and
// replaced by the settings dialog.
struct PortSettings
{
    QString device;
    int baudRate = 9600;
    unsigned char dataBits = 8;
    unsigned char parity = 0;       // 0 none, 1 odd, 2 even
    unsigned char stopBits = 1;
    unsigned char flowControl = 0;  // 0 none, 1 hardware, 2 software
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();

    PortSettings port;

    // Port and error helpers, also used by the service dialogs.
    bool openPort(WSerial *link);
    bool closePort(WSerial *link);
    void showCommError(int error);
    bool checkResult(WSerial *link);
    static QStringList comPorts();

    // Parameter table operations.
    static QString valueToDevice(int index);
    static QString valueFromDevice(int index, const QString &raw);
    bool storeReadAnswer(QString &answer);
    void storeRow(int row);
    void clearStatus();
    void setDefaults();
    void clearValues();

    // Data file.
    bool saveXml(const QString &fileName);
    bool loadXml(const QString &fileName);
    static QDomElement makeParamElement(QDomDocument &doc, const ParamDef &param);
    void loadFile(const QString &fileName);

    bool isModified() const { return modified; }
    QString currentFile() const { return curFile; }
    // True once the window's close was accepted: operations end, no port opens.
    bool isClosed() const { return closed; }

signals:
    // The window's close was accepted: every link with an open port cancels.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void newDoc();
    void choose();
    void save();
    void saveAs();
    void config();
    void read();
    void prog();
    void tcmd();
    void readmem();
    void chpass();
    void modemtest();
    void sflags();
    void about();
    void setModified(int row, int column);
    void colModified(const QString &text);

private:
    void createTable();
    void createRows();
    void createActions();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void readSettings();
    void commitEdit();
    bool closeAccepted();
    void endOperations();

    QAction *newAct;
    QAction *openAct;
    QAction *saveAct;
    QAction *exitAct;
    QAction *configAct;
    QAction *progAct;
    QAction *readAct;
    QAction *tcmdAct;
    QAction *readmemAct;
    QAction *chpassAct;
    QAction *modemtestAct;
    QAction *sflagsAct;
    QAction *aboutAct;

    QMenu *fileMenu;
    QMenu *terminalMenu;
    QMenu *advancedMenu;
    QMenu *helpMenu;

    QToolBar *fileToolBar;
    QToolBar *terminalToolBar;
    QToolBar *passwordToolBar;

    QTableWidget *table;
    QString curFile;
    QLabel *passwordLabel;
    QLineEdit *passwordEdit;
    bool modified;
    bool closed;
};

#endif
