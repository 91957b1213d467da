// The least a Qt program can do: show an empty window, or with --caption a window with
// one line of text, which is what makes a program load its fonts. It leaves as soon as
// the window is shown, saying so on standard output.

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(319, 480);
    if (app.arguments().contains(QStringLiteral("--caption")))
        new QLabel(QStringLiteral("Arduino HX711 terminal"), &window);
    window.show();
    QTimer::singleShot(0, &window, [] {
        std::puts("shown");
        std::fflush(stdout);
        ::_exit(0);
    });
    return app.exec();
}
