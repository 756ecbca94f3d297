#pragma once

#include "Classes/Model/Metro/MetroLine.h"

#include <QList>
#include <QRect>

class QWidget;

namespace platform {
class Label;
}

// The small coloured tags that name a line: its short name on its colour.
class MetroLineBadge {
public:
    // Text = the line's short name, background = its colour (grey when it has
    // none), the text dark or white, whichever reads on that colour.
    static void apply(platform::Label *badge, const MetroLine &line);
    // Hides every badge, then fills them in order with the lines. More lines
    // than badges: all but the last badge take a line and the last one counts
    // the lines left over ("+2").
    static void fill(const QList<platform::Label *> &badges, const QList<MetroLine> &lines);
    // A badge label as the cells lay them out (hidden until filled).
    static platform::Label *create(QWidget *parent, const QRect &frame);
};
