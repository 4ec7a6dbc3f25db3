#include "Placement.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <memory>

namespace ui {

namespace {

constexpr int kLargestSize = 20000;  // pixels: anything larger is a damaged entry

QString key(const QString& group, const QString& name) {
    return group + u'/' + name;
}

// Whole numbers written as "80,120,60" (an ini reader may also hand them over as a list).
// Empty when any of them is not a number.
QList<int> numbers(const QVariant& value) {
    const QStringList parts = value.typeId() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(u',', Qt::SkipEmptyParts);
    QList<int> out;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok) return {};
        out << n;
    }
    return out;
}

QString joined(const QList<int>& values) {
    QStringList parts;
    for (int v : values) parts << QString::number(v);
    return parts.join(u',');
}

// The frame a window manager draws around a window: the saved geometry is the inside, and a
// window kept on the screen must keep its title bar and borders there too. Before the window is
// first shown (when it is restored) the frame is not known yet: a title bar and borders as
// most desktops draw them.
QMargins frameOf(const QWidget* window) {
    const QRect outside = window->frameGeometry();
    const QRect inside = window->geometry();
    if (window->isVisible() && outside != inside)
        return QMargins(inside.left() - outside.left(), inside.top() - outside.top(),
                        outside.right() - inside.right(), outside.bottom() - inside.bottom());
    return QMargins(8, 31, 8, 8);
}

// Keeps a top-level window on a screen, frame and all: one saved on a screen that is gone, or
// on a larger one than this (1920 × 1080 on a 1366 × 768 laptop), comes back whole on the
// nearest one, made smaller when it must.
QRect onScreen(QRect rect, const QMargins& frame) {
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return rect;
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    if (area.width() < 1 || area.height() < 1) return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

// A damaged file reads as a format error, and is replaced all the same: only a file that cannot
// be written is worth a word.
void warnIfUnsaved(const QSettings& settings) {
    if (settings.status() == QSettings::AccessError)
        qWarning("Placement: cannot write %s", qPrintable(settings.fileName()));
}

}  // namespace

Placement::Placement(QString iniPath, QString group)
    : m_path(std::move(iniPath)), m_group(std::move(group)) {}

QString Placement::fileFor(const QString& programDir, const QString& form) {
    return QDir(programDir).filePath(QStringLiteral("WinSetup/%1.ini").arg(form));
}

void Placement::restore(QWidget* window) const {
    if (!window || m_path.isEmpty()) return;
    const QSettings settings(m_path, QSettings::IniFormat);
    int geometry[4] = {};
    bool valid = true;
    const char* names[] = {"Left", "Top", "Width", "Height"};
    for (int i = 0; i < 4 && valid; ++i)
        geometry[i] = settings.value(key(m_group, QLatin1String(names[i]))).toInt(&valid);
    const QSize size(geometry[2], geometry[3]);
    if (valid && size.width() > 0 && size.height() > 0 && size.width() <= kLargestSize &&
        size.height() <= kLargestSize && std::abs(geometry[0]) <= kLargestSize &&
        std::abs(geometry[1]) <= kLargestSize) {
        const QRect rect(QPoint(geometry[0], geometry[1]), size);
        window->setGeometry(window->isWindow() ? onScreen(rect, frameOf(window)) : rect);
    }
    const QString state = settings.value(key(m_group, QStringLiteral("State"))).toString();
    if (state == QLatin1String("Maximized"))
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                               Qt::WindowMaximized);
    else if (state == QLatin1String("Normal"))
        window->setWindowState(window->windowState() &
                               ~(Qt::WindowMinimized | Qt::WindowMaximized));
}

void Placement::save(QWidget* window) const {
    if (!window || m_path.isEmpty()) return;
    QSettings settings(m_path, QSettings::IniFormat);
    const Qt::WindowStates state = window->windowState();
    const bool maximized = state.testFlag(Qt::WindowMaximized);
    // A maximized or minimized window is saved with the place it returns to; a child window has
    // none to give, and keeps the one saved last.
    QRect rect;
    if (!maximized && !state.testFlag(Qt::WindowMinimized))
        rect = window->geometry();
    else if (window->isWindow())
        rect = window->normalGeometry();
    if (rect.isValid()) {
        settings.setValue(key(m_group, QStringLiteral("Left")), rect.left());
        settings.setValue(key(m_group, QStringLiteral("Top")), rect.top());
        settings.setValue(key(m_group, QStringLiteral("Width")), rect.width());
        settings.setValue(key(m_group, QStringLiteral("Height")), rect.height());
    }
    settings.setValue(key(m_group, QStringLiteral("State")),
                      maximized ? QStringLiteral("Maximized") : QStringLiteral("Normal"));
    settings.sync();
    warnIfUnsaved(settings);
}

void Placement::restoreColumns(QHeaderView* header, const QString& grid) const {
    if (!header || m_path.isEmpty()) return;
    const QSettings settings(m_path, QSettings::IniFormat);
    const QString prefix = key(m_group, grid);
    const int count = header->count();

    const QList<int> widths = numbers(settings.value(key(prefix, QStringLiteral("Widths"))));
    const bool widthsValid =
        widths.size() == count && std::all_of(widths.begin(), widths.end(),
                                              [](int w) { return w >= 0 && w <= kLargestSize; });
    if (widthsValid)
        for (int column = 0; column < count; ++column)
            if (widths[column] > 0) header->resizeSection(column, widths[column]);

    // order[v] is the column shown at place v: it must name every column once
    const QList<int> order = numbers(settings.value(key(prefix, QStringLiteral("Order"))));
    QList<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    bool orderValid = order.size() == count;
    for (int i = 0; i < sorted.size() && orderValid; ++i) orderValid = sorted[i] == i;
    if (orderValid)
        for (int place = 0; place < count; ++place)
            header->moveSection(header->visualIndex(order[place]), place);
}

void Placement::saveColumns(const QHeaderView* header, const QString& grid) const {
    if (!header || m_path.isEmpty()) return;
    QSettings settings(m_path, QSettings::IniFormat);
    const QString prefix = key(m_group, grid);
    QList<int> widths, order;
    for (int i = 0; i < header->count(); ++i) {
        widths << header->sectionSize(i);
        order << header->logicalIndex(i);
    }
    settings.setValue(key(prefix, QStringLiteral("Widths")), joined(widths));
    settings.setValue(key(prefix, QStringLiteral("Order")), joined(order));
    settings.sync();
    warnIfUnsaved(settings);
}

QVariant Placement::value(const QString& name, const QVariant& defaultValue) const {
    if (m_path.isEmpty()) return defaultValue;
    const QSettings settings(m_path, QSettings::IniFormat);
    return settings.value(key(m_group, name), defaultValue);
}

void Placement::setValue(const QString& name, const QVariant& value) const {
    if (m_path.isEmpty()) return;
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(key(m_group, name), value);
    settings.sync();
    warnIfUnsaved(settings);
}

}  // namespace ui
