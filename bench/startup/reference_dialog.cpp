// The reference of the start-up benchmark: a minimal Qt dialog with ten empty tabs and two
// buttons, the least a window of tabs like ours can cost.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Reference"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* tabs = new QTabWidget(&dialog);
    for (int i = 1; i <= 10; ++i)
        tabs->addTab(new QWidget, QStringLiteral("Tab %1").arg(i));
    layout->addWidget(tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("&Quit"), &dialog));
    buttons->addWidget(new QPushButton(QStringLiteral("&Tray"), &dialog));
    layout->addLayout(buttons);
    dialog.resize(640, 480);
    dialog.show();
    return app.exec();
}
