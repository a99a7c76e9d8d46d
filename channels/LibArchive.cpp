/*
 * Loads libarchive at run time by its interface number and resolves every function listed in
 * ORB_LIBARCHIVE_FUNCTIONS into one LibArchive table. instance builds the table once, as a
 * function-local static whose initialisation C++ makes thread-safe. If the library or any function
 * is missing, it returns null for the rest of the process after one warning.
 */
#include "LibArchive.h"

#include "ChannelsLog.h"

#include <QLibrary>

#include <memory>

namespace {

// "libarchive.so.13": the library's interface number, which every 3.x release keeps.
constexpr int kInterfaceVersion = 13;

std::unique_ptr<LibArchive> load()
{
    // Kept loaded for the life of the process, like any linked library.
    QLibrary library(QStringLiteral("archive"), kInterfaceVersion);
    if (!library.load()) {
        qCWarning(lcChannels) << "libarchive is not available:" << library.errorString();
        return nullptr;
    }
    auto functions = std::make_unique<LibArchive>();
// The first name that fails to resolve abandons the whole table, so callers never see a partly
// filled one.
#define ORB_LIBARCHIVE_RESOLVE(name)                                                                                   \
    functions->name = reinterpret_cast<decltype(functions->name)>(library.resolve(#name));                             \
    if (!functions->name) {                                                                                            \
        qCWarning(lcChannels) << "libarchive has no" << #name;                                                         \
        return nullptr;                                                                                                \
    }
    ORB_LIBARCHIVE_FUNCTIONS(ORB_LIBARCHIVE_RESOLVE)
#undef ORB_LIBARCHIVE_RESOLVE
    return functions;
}

} // namespace

const LibArchive *LibArchive::instance()
{
    static const std::unique_ptr<LibArchive> functions = load();
    return functions.get();
}
