#pragma once

struct VStringObjectItem;

// The comparison a sort uses: -1, 0 or 1 for two items.
class CSortCompareEvent
{
public:
    virtual ~CSortCompareEvent() = default;
    virtual int compare(const VStringObjectItem *left, const VStringObjectItem *right) = 0;
};
