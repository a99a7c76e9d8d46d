// Draws the account pictures of the workbench (title-bar icons, avatar
// pictures, user marks and level badges) as PNG files at 1x and 2x, and the
// resource list that builds them in:
//
//   orb-paint-account-pictures OUTPUT_FOLDER
//
// Every picture is drawn here, on a 16- or 48-unit canvas, so that the set
// keeps one style and stays sharp at any scale.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <QtMath>

#include <cmath>
#include <functional>

namespace {

using Draw = std::function<void(QPainter &)>;

// White is the stroke and fill of the title-bar icons and badge text. The other colours recur
// across the marks and avatar pictures.
const QColor White(255, 255, 255);
const QColor Blue(0x1f, 0x5f, 0xae);
const QColor Orange(0xf3, 0x9c, 0x12);
const QColor Green(0x27, 0xae, 0x60);
const QColor Grey(0xa0, 0xa8, 0xb4);
const QColor Red(0xe7, 0x4c, 0x3c);

// Round caps and joins soften line ends at the 16-unit size. The default width of 1.6 units
// becomes 3.2 pixels in the 2x image, because the painter is scaled.
QPen line(const QColor &colour, qreal width = 1.6)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// One output picture: its file base name, its canvas side in units (16 or 48), and a routine that
// draws in those units.
struct Picture
{
    QString name;
    int size;
    Draw draw;
};

// Renders one picture at one scale; scaling the painter lets every draw routine stay in canvas
// units, e.g. a 48-unit picture at scale 2 gives a 96×96 image. The name is appended to files
// before the save, and a false return makes main stop at once.
bool write(const QString &folder, const Picture &picture, int scale, QStringList *files)
{
    QImage image(picture.size * scale, picture.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    picture.draw(painter);
    // Ends painting so all drawing is complete in the image before it is written out.
    painter.end();
    const QString name = scale == 1 ? picture.name + QStringLiteral(".png")
                                    : picture.name + QStringLiteral("@2x.png");
    files->append(name);
    return image.save(folder + QLatin1Char('/') + name);
}

// A filled disc with centred bold white text. Text of more than one character, such as "VIP",
// drops to 7 pixels so it fits in the 15-unit disc, while a single "V" uses 10.
void badge(QPainter &p, const QColor &fill, const QString &text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font;
    font.setPixelSize(text.size() > 1 ? 7 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(White);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

// A person's head and shoulders on a coloured disc.
void person(QPainter &p, const QColor &disc, const QColor &figure)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0, 0, 48, 48));
    p.setBrush(figure);
    p.drawEllipse(QRectF(16, 9, 16, 16));
    QPainterPath shoulders;
    // The curve runs from (8,44) to (40,44) with both control points at y 30, and closeSubpath
    // joins the ends along y 44 to make the flat lower edge.
    shoulders.moveTo(8, 44);
    shoulders.cubicTo(9, 30, 39, 30, 40, 44);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
}

// Ten points alternate between outerRadius (even i) and a fixed inner radius of 3.2, stepping π/5
// (36°) from straight up at −π/2. The centre is at (8, 8.4), so for star(7.3) the top tip lands at
// y 8.4 − 7.3 = 1.1.
QPainterPath star(qreal outerRadius)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? 3.2 : outerRadius;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(8 + radius * std::cos(angle), 8.4 + radius * std::sin(angle));
        // The first point starts the path, and each later one is joined to the previous one by a
        // straight line.
        i ? path.lineTo(point) : path.moveTo(point);
    }
    path.closeSubpath();
    return path;
}

// Colours cycle every six levels through (level − 1) % 6: level 1 takes the first grey and level 6
// the last red. level is expected to be 1 or more, as pictures() passes 1 to 6.
void levelShield(QPainter &p, int level)
{
    static const QColor colours[] = {QColor(0x95, 0xa5, 0xa6), QColor(0x27, 0xae, 0x60), QColor(0x29, 0x80, 0xb9),
                                     QColor(0x8e, 0x44, 0xad), QColor(0xe6, 0x7e, 0x22), QColor(0xc0, 0x39, 0x2b)};
    QPainterPath shield;
    shield.moveTo(8, 0.8);
    shield.lineTo(14.8, 3);
    shield.cubicTo(14.8, 10, 12, 13.5, 8, 15.4);
    shield.cubicTo(4, 13.5, 1.2, 10, 1.2, 3);
    shield.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colours[(level - 1) % 6]);
    p.drawPath(shield);
    QFont font;
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(White);
    // The text box is 14 units tall, not 16, so the number centres in the shield's wide upper part
    // instead of drifting toward the narrow tip.
    p.drawText(QRectF(0, 0, 16, 14), Qt::AlignCenter, QString::number(level));
}

// Output order is the fixed entries first, then level1 to level6. Each level lambda captures its
// own level by value, so each one draws its own number.
QVector<Picture> pictures()
{
    QVector<Picture> all = {
        {QStringLiteral("logo"), 16, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(White);
             p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3.5, 3.5);
             p.setPen(line(Blue, 2.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(4, 4, 8, 8));
             p.drawLine(QPointF(8, 2.5), QPointF(8, 5));
         }},
        {QStringLiteral("daily"), 16, [](QPainter &p) {
             p.setPen(line(White));
             p.drawRoundedRect(QRectF(2.5, 3, 11, 10.5), 1.5, 1.5);
             p.drawLine(QPointF(2.5, 6.5), QPointF(13.5, 6.5));
             p.drawLine(QPointF(5.5, 1.5), QPointF(5.5, 4));
             p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4));
             p.drawLine(QPointF(5.5, 10), QPointF(10.5, 10));
         }},
        {QStringLiteral("skin"), 16, [](QPainter &p) {
             QPainterPath shirt;
             shirt.moveTo(5.5, 2.5);
             shirt.lineTo(1.8, 5);
             shirt.lineTo(3.5, 8);
             shirt.lineTo(4.5, 7.5);
             shirt.lineTo(4.5, 13.5);
             shirt.lineTo(11.5, 13.5);
             shirt.lineTo(11.5, 7.5);
             shirt.lineTo(12.5, 8);
             shirt.lineTo(14.2, 5);
             shirt.lineTo(10.5, 2.5);
             shirt.cubicTo(10, 4.5, 6, 4.5, 5.5, 2.5);
             p.setPen(line(White));
             p.drawPath(shirt);
         }},
        {QStringLiteral("feedback"), 16, [](QPainter &p) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(2, 2.5, 12, 9), 2, 2);
             p.setPen(line(White));
             p.drawPath(bubble);
             p.drawLine(QPointF(5, 11.5), QPointF(4.5, 14));
             p.drawLine(QPointF(4.5, 14), QPointF(8, 11.5));
             p.drawLine(QPointF(5, 6), QPointF(11, 6));
             p.drawLine(QPointF(5, 8.5), QPointF(9, 8.5));
         }},
        {QStringLiteral("more"), 16, [](QPainter &p) {
             p.setPen(line(White));
             for (qreal y : {4.0, 8.0, 12.0})
                 p.drawLine(QPointF(3, y), QPointF(13, y));
         }},
        {QStringLiteral("minimize"), 16, [](QPainter &p) {
             p.setPen(line(White));
             p.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
         }},
        {QStringLiteral("close"), 16, [](QPainter &p) {
             p.setPen(line(White));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {QStringLiteral("newVersion"), 16, [](QPainter &p) {
             p.setPen(QPen(White, 1.5));
             p.setBrush(Red);
             p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
         }},
        {QStringLiteral("userMask"), 48, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::black);
             p.drawEllipse(QRectF(0, 0, 48, 48));
         }},
        {QStringLiteral("userBackImg"), 48, [](QPainter &p) { person(p, QColor(0xd5, 0xdd, 0xe8), QColor(0x9a, 0xa8, 0xbb)); }},
        {QStringLiteral("userlog"), 48, [](QPainter &p) { person(p, QColor(0x5d, 0xa9, 0xe9), White); }},
        {QStringLiteral("V"), 16, [](QPainter &p) { badge(p, Grey, QStringLiteral("V")); }},
        {QStringLiteral("vip"), 16, [](QPainter &p) { badge(p, Orange, QStringLiteral("VIP")); }},
        {QStringLiteral("authuser"), 16, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Green);
             p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
             p.setPen(line(White, 1.8));
             p.drawPolyline(QPolygonF({QPointF(4.5, 8.2), QPointF(7, 10.8), QPointF(11.5, 5.5)}));
         }},
        {QStringLiteral("phone_u"), 16, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Blue);
             p.drawRoundedRect(QRectF(4, 1, 8, 14), 1.8, 1.8);
             p.setBrush(White);
             p.drawRect(QRectF(5.3, 2.8, 5.4, 8.5));
             p.drawEllipse(QPointF(8, 13.2), 0.9, 0.9);
         }},
        {QStringLiteral("noPhone"), 16, [](QPainter &p) {
             p.setPen(line(Grey, 1.3));
             p.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 1.5, 1.5);
             p.drawLine(QPointF(2, 14), QPointF(14, 2));
         }},
        {QStringLiteral("expert"), 16, [](QPainter &p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Orange);
             p.drawPath(star(7.3));
         }},
        {QStringLiteral("notExpert"), 16, [](QPainter &p) {
             p.setPen(line(Grey, 1.2));
             p.drawPath(star(7));
         }},
    };
    for (int level = 1; level <= 6; ++level)
        all.append({QStringLiteral("level%1").arg(level), 16, [level](QPainter &p) { levelShield(p, level); }});
    return all;
}

} // namespace

// A QGuiApplication must exist before QPainter can draw text with QFont. Exit code 2 means no
// output folder was given, and 1 means a picture or the resource list could not be written.
int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Every PNG goes into OUTPUT_FOLDER/Resources. mkpath creates any missing parent folders and
    // also succeeds when the folder already exists.
    QDir().mkpath(folder + QStringLiteral("/Resources"));
    QStringList files;
    for (const Picture &picture : pictures()) {
        for (int scale : {1, 2}) {
            if (!write(folder + QStringLiteral("/Resources"), picture, scale, &files))
                return 1;
        }
    }
    // Truncate replaces any earlier resource list rather than appending to it.
    QFile list(folder + QStringLiteral("/account_pictures.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // Each alias repeats the "Resources/" path under the "/Resources" prefix, so a picture is
    // reachable as ":/Resources/Resources/name.png".
    list.write("<RCC>\n  <qresource prefix=\"/Resources\">\n");
    for (const QString &file : files)
        list.write(QStringLiteral("    <file alias=\"Resources/%1\">Resources/%1</file>\n").arg(file).toUtf8());
    // GradeLevel.xml is not drawn by this program. rcc resolves it relative to the .qrc, so it
    // must be placed in OUTPUT_FOLDER by other means.
    list.write("    <file alias=\"GradeLevel.xml\">GradeLevel.xml</file>\n");
    list.write("  </qresource>\n</RCC>\n");
    return 0;
}
