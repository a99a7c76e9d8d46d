// The library's only export: the workbench resolves "createFrame" by name.
#include "ORBWebViewWrapper.h"

extern "C" __attribute__((visibility("default"))) ORBWebFrame *createFrame(QWidget *mainWindow)
{
    return new ORBWebViewWrapper(mainWindow);
}
