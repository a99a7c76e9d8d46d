// The reference for the start-work page's load: a plain QtWebKit program
// showing the same page from the same resources in one view of the main
// window's size, logging its load-finished the way the workbench does.
#include <QApplication>
#include <QDebug>
#include <QUrl>
#include <QWebView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWebView view;
    view.setFixedSize(989, 628);
    QObject::connect(&view, &QWebView::loadFinished, [&view](bool ok) {
        qInfo() << "page loaded:" << ok << view.url().toString();
    });
    view.load(QUrl(QStringLiteral("qrc:/startwork/index.html")));
    view.show();
    return app.exec();
}
