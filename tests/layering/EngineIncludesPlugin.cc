// Compiled only by the layering test, which expects it to fail: the engine
// layer sees the layers below it and not the plug-in above.
#include "plugin/Processor.h"
