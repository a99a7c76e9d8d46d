#pragma once

// The account pictures live in a static library's resources, which are
// registered by the first call.
namespace ORBAccountPictures {
void ensureLoaded();
}
