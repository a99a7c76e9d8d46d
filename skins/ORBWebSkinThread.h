#pragma once

#include "core/ORBThread.h"

class ORBSkins;
struct ORBSkinInfo;

// Merges the online skin catalogue into the skin list, once per process:
// the count, then the pages of ten, each new skin's thumbnail downloaded.
class ORBWebSkinThread : public ORBThread
{
    Q_OBJECT
public:
    static constexpr int PageSize = 10;

    explicit ORBWebSkinThread(ORBSkins *skins, QObject *parent = nullptr);

    int pagesFetched() const { return m_page; }
    int total() const { return m_total; }

signals:
    void signalFinishGetPageInfo();
    void sigHasNewTB(bool bHasNew);
    void sigFindForceDownSkin(ORBSkinInfo *info);

protected:
    void threadRun() override;

private:
    ORBSkins *m_skins;
    int m_page = 0;
    int m_total = 0;
};
