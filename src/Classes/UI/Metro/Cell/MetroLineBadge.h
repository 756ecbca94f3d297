#pragma once

#include "Classes/Model/Metro/MetroLine.h"

#include <QList>
#include <QRect>

class QWidget;

namespace platform {
class Label;
}

// The small coloured tags that name a line: its short name on its colour.
//
// A badge always reads: its text shrinks from 11 down to 10 points, then the
// badge widens up to twice its normal width, and only past that is the text
// cut. A station shows one badge per line as a rider sees it: a branch
// service with the same short name and colour as another line is that line.
// Every cell that draws badges goes through this class.
class MetroLineBadge {
public:
    static constexpr int Width = 30;
    static constexpr int MaxWidth = 2 * Width;
    static constexpr int Height = 18;
    static constexpr int Gap = 4;
    static constexpr int FontSize = 11;
    static constexpr int MinimumFontSize = 10;
    // Room kept free at a row's right edge for the scroll indicator.
    static constexpr int RightMargin = 10;

    // Whether a rider sees the two as one line: the same record, or the same
    // short name on the same colour.
    static bool sameLine(const MetroLine &a, const MetroLine &b);
    // The lines in order, each one a rider tells apart kept once (the first).
    static QList<MetroLine> distinctLines(const QList<MetroLine> &lines);

    // Text = the line's short name, background = its colour (grey when it has
    // none), the text dark or white, whichever reads on that colour; then
    // sized to its text (the left edge stays).
    static void apply(platform::Label *badge, const MetroLine &line);
    // Hides every badge, then fills them in order with the distinct lines.
    // More lines than badges: all but the last badge take a line and the last
    // one counts the lines left over ("+2").
    static void fill(const QList<platform::Label *> &badges, const QList<MetroLine> &lines);
    // Sets the badges that are shown side by side, the last one ending at
    // right, tops at y. Returns the left edge of the first shown one (right
    // when none is shown).
    static int layoutRow(const QList<platform::Label *> &badges, int right, int y);
    // A badge label as the cells lay them out (hidden until filled).
    static platform::Label *create(QWidget *parent, const QRect &frame);
};
