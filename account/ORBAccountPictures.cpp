#include "ORBAccountPictures.h"

#include <QtGlobal>

static void initAccountPictures()
{
    Q_INIT_RESOURCE(account_pictures);
}

namespace ORBAccountPictures {

void ensureLoaded()
{
    static const bool loaded = (initAccountPictures(), true);
    Q_UNUSED(loaded)
}

} // namespace ORBAccountPictures
