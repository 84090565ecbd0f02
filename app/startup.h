#ifndef STARTUP_H
#define STARTUP_H

// The tool's start-up in its two halves, around the application object:
// the GUI thread's timer slack, the style and the compiled-in images before
// it, the names that place the settings and the font after it.
void prepareApplication();
void setUpApplication();

#endif
