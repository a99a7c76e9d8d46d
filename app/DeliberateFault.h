#pragma once

// Faults on purpose when ORB_FAULT_ON_START asks for it, so that an
// installation's crash handling can be checked: "heap" corrupts the heap (a
// double free while a second thread runs, which makes malloc abort while it
// holds its arena lock), any other value dereferences a null pointer.
void faultWhenAsked();
