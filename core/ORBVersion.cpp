#include "ORBVersion.h"

#include <QStringList>

namespace ORBVersion {

namespace {

struct Ends
{
    int first = 0;
    int last = 0;
};

Ends endsOf(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    // toInt gives 0 for a part that is no number, which is the rule.
    return {parts.first().toInt(), parts.last().toInt()};
}

int order(int a, int b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

} // namespace

int compare(const QString &a, const QString &b)
{
    const Ends left = endsOf(a);
    const Ends right = endsOf(b);
    if (left.first != right.first)
        return order(left.first, right.first);
    return order(left.last, right.last);
}

} // namespace ORBVersion
