#include "ORBLoginApi.h"

// The interface's signals are generated here, once for the component and
// once for the workbench, which both link this file.
