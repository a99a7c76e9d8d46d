// Writes to the registry store from a separate process, for the tests that
// need a second writer:
//   registry_writer burst KEY PREFIX COUNT   values PREFIX0..PREFIXn-1, printing
//                                            each index once it is committed
//   registry_writer set KEY NAME TEXT        one string value
#include "platform/RegistryStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    RegistryStore &store = RegistryStore::forHive(RegistryHive::CurrentUser);
    if (args.size() == 4 && args.at(0) == QLatin1String("burst")) {
        const int count = args.at(3).toInt();
        for (int i = 0; i < count; ++i) {
            if (!store.setValue(args.at(1), args.at(2) + QString::number(i), RegistryValue::fromDWord(quint32(i))))
                return 1;
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        return 0;
    }
    if (args.size() == 4 && args.at(0) == QLatin1String("set"))
        return store.setValue(args.at(1), args.at(2), RegistryValue::fromString(args.at(3))) ? 0 : 1;
    std::fprintf(stderr, "usage: registry_writer burst KEY PREFIX COUNT | set KEY NAME TEXT\n");
    return 2;
}
