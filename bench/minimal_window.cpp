// The reference for the workbench's start-up: a plain Qt widgets program
// showing one window of the main window's size, logging its first paint the
// way the workbench does.
#include <QApplication>
#include <QDebug>
#include <QWidget>

namespace {

class Window : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_painted) {
            m_painted = true;
            qInfo() << "first paint";
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(989, 628);
    window.show();
    return app.exec();
}
