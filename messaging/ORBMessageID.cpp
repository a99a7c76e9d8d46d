/*
 * Registers ORBMessageID with Qt's meta-type system under that name.
 */
#include "ORBMessageID.h"

#include <QMetaType>

void registerORBMessageIDMetaType()
{
    qRegisterMetaType<ORBMessageID>("ORBMessageID");
}
