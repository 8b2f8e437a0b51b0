// Draws SVG files at the sizes the window asks for, when the program is built, into a C++ table
// for addDrawnSvgs: the window then shows its icons without reading and drawing their files.
//   veltra_drawsvg OUT.cpp FUNCTION SIZES NAME=FILE...
// SIZES: square sizes, "16,24"; each picture is the file's size scaled into one of them, as the
// icon scales it. NAME is the file's name in the program's resources.
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QVector>
#include <cstdio>

#include "base/svgicon.h"

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "veltra_drawsvg: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen; the build may have none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return fail("usage: veltra_drawsvg OUT.cpp FUNCTION SIZES NAME=FILE...");
    QVector<int> sizes;
    for (const QString& s : args[3].split(',')) {
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok || n <= 0 || n > 256)
            return fail("not a size: " + s);
        sizes.append(n);
    }

    QByteArray data, table;
    int count = 0;
    for (int i = 4; i < args.size(); ++i) {
        const int eq = args[i].indexOf('=');
        if (eq <= 0)
            return fail("not NAME=FILE: " + args[i]);
        const QString name = args[i].left(eq), file = args[i].mid(eq + 1);
        QSvgRenderer renderer(file);
        const QSize fileSize = renderer.defaultSize();
        if (!renderer.isValid() || fileSize.isEmpty())
            return fail("no SVG picture: " + file);
        QVector<QSize> drawn;
        for (int n : sizes) {
            const QSize size = fileSize.scaled(QSize(n, n), Qt::KeepAspectRatio);
            if (size.isEmpty() || drawn.contains(size))
                continue;
            drawn.append(size);
            const QImage image = drawSvg(renderer, size);
            const QByteArray id = "p" + QByteArray::number(count++);
            data += "alignas(4) const uchar " + id + "[] = {";
            const uchar* bits = image.constBits();
            for (qsizetype b = 0; b < qsizetype(size.width()) * size.height() * 4; ++b)
                data += (b % 24 ? "" : "\n    ") + QByteArray::number(bits[b]) + ',';
            data += "\n};\n";
            table += QStringLiteral("    {\"%1\", QSize(%2, %3), QSize(%4, %5), %6},\n")
                         .arg(name)
                         .arg(fileSize.width())
                         .arg(fileSize.height())
                         .arg(size.width())
                         .arg(size.height())
                         .arg(QString::fromLatin1(id))
                         .toUtf8();
        }
    }

    QSaveFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly))
        return fail(args[1] + ": " + out.errorString());
    out.write(
        "// Drawn by veltra_drawsvg; made anew by the build.\n#include \"base/svgicon.h\"\n\nnamespace {\n");
    out.write(data);
    out.write("const DrawnSvg kDrawn[] = {\n" + table + "};\n} // namespace\n\n");
    out.write("void " + args[2].toLatin1() +
              "()\n{\n    addDrawnSvgs(kDrawn, int(sizeof kDrawn / sizeof kDrawn[0]));\n}\n");
    if (!out.commit())
        return fail(args[1] + ": " + out.errorString());
    return 0;
}
