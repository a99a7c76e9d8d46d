/*
 * Builds the title bar's drop-down menu. Each item records a manual usage event under its label,
 * then either emits a signal for the main window or opens a link through ORBKeyedLinks.
 */
#include "ORBMenu.h"

#include "ORBKeyedLinks.h"
#include "core/ORBUserDataLogUtils.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

QIcon commonSkinIcon(const QString &fileName)
{
    // Icons are read at run time from the skin folder beside the program; a missing file leaves
    // the item without a picture instead of failing.
    return QIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/Skin/Common/") + fileName);
}

void record(const QString &event)
{
    ORBUserDataLogUtils::instance().recordManualEvent(event);
}

} // namespace

ORBMenu::ORBMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("ORBMenu"));
    addAction(commonSkinIcon(QStringLiteral("set.png")), QStringLiteral("选项设置"), this, &ORBMenu::slotSetOptions);
    // The only item built without an icon.
    addAction(QStringLiteral("新版特性"), this, &ORBMenu::slotShowNewFeature);
    addAction(commonSkinIcon(QStringLiteral("入群交流.png")), QStringLiteral("入群交流"), this, &ORBMenu::slotEnterGroup);
    addAction(commonSkinIcon(QStringLiteral("我要吐嘈.png")), QStringLiteral("我要吐槽"), this, &ORBMenu::slotFeedBack);
    addAction(commonSkinIcon(QStringLiteral("版本鸣谢.png")), QStringLiteral("特别鸣谢"), this,
              &ORBMenu::slotAcknowledgements);
}

// The options dialog and the new-feature dialog belong to the main window,
// which listens for these.
void ORBMenu::slotSetOptions()
{
    record(QStringLiteral("选项设置"));
    emit sigShowOptions();
}

void ORBMenu::slotShowNewFeature()
{
    record(QStringLiteral("新版特性"));
    emit sigShowNewFeature();
}

void ORBMenu::slotEnterGroup()
{
    record(QStringLiteral("入群交流"));
    // When the key is unknown the address is empty, and openAddress then returns false without
    // opening anything.
    ORBKeyedLinks::openAddress(ORBKeyedLinks::address(ORBKeyedLinks::GroupKey));
}

void ORBMenu::slotFeedBack()
{
    record(QStringLiteral("我要吐槽"));
    ORBKeyedLinks::openAddress(ORBKeyedLinks::address(ORBKeyedLinks::FeedbackKey));
}

void ORBMenu::slotAcknowledgements()
{
    record(QStringLiteral("特别鸣谢"));
    // The acknowledgements page is the service site's "/pages/special_thanks/".
    ORBKeyedLinks::openAddress(ORBKeyedLinks::sitePage(QStringLiteral("special_thanks")));
}
