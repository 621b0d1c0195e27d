#pragma once
// The controls of the clip panel's setting rows (a title, a slider, a number
// field, a unit and a reset button; the position row; a row of image
// buttons), made and placed alike on every page that has them.
#include <QList>
#include <QPoint>
#include <QString>

#include <initializer_list>

class KFLabel;
class ProgressSliderDelegate;
class QWidget;
class RDTextField;
class RDTextFieldDelegate;
class VideoSlider;
class YZButton;

namespace editing {

// Where a page's first setting row stands, and the room kept under its last.
constexpr int kFirstRowTop = 15;
constexpr int kBottomMargin = 10;
// The closest rows stand: a row's controls (24 high) and a gap under them.
constexpr int kLeastRowPitch = 32;
// The pitch of `rows` setting rows on a page `height` high whose last row is
// `lastRowHeight` high: 45 where there is room; on a short panel (a small screen)
// the rows close up, down to 32, so that all of them show without scrolling.
int rowPitchFor(int height, int rows, int lastRowHeight);

// A row's title or unit: light grey, 13 points.
KFLabel* rowLabel(QWidget* content, const QString& text);
// A highlighted slider from `lo` to `hi` standing at `value`.
VideoSlider* rowSlider(QWidget* content, ProgressSliderDelegate* delegate, double lo, double hi, double value);
// A number field: white centred text on the page's grey, a thin grey border.
// The page sets its formatter.
RDTextField* rowField(QWidget* content, RDTextFieldDelegate* delegate, int tag);
// A button drawn from `image`_Normal and `image`_Down, explained by `explain`
// while hovered.
YZButton* imageButton(QWidget* content, const QString& image, const QString& explain = QString(), int tag = 0);

// The position row's X and Y fields. They remember the position the page last
// showed in them, so that a commit without typing (a click into a field and out
// again) is told apart from a typed move.
class PositionFields {
public:
    void setFields(RDTextField* x, RDTextField* y);
    // Shows a position given as texts (the preview's report) or as numbers.
    void show(const QString& x, const QString& y);
    void show(float x, float y);
    // The whole numbers now in the fields.
    QPoint typed() const;
    // True when the fields hold another position than the one last shown; the
    // typed position then counts as shown.
    bool takeTypedChange();

private:
    RDTextField* m_x = nullptr;
    RDTextField* m_y = nullptr;
    QPoint m_shown;
};

// Places a page's rows on a content view `width` wide. The labels are taken
// in the order the page made them, one after another.
class RowPlacer {
public:
    RowPlacer(const QList<KFLabel*>& labels, int width);

    int fieldX() const { return m_fieldX; }
    // The next label at (x, y), `width` wide.
    void label(int x, int y, int width);
    // Title, slider, field, unit and reset button at `y`.
    void valueRow(int y, VideoSlider* slider, RDTextField* field, YZButton* reset);
    // Title, "X" and its field, "Y" and its field, reset button at `y`.
    void positionRow(int y, RDTextField* x, RDTextField* yField, YZButton* reset);
    // Title, then the buttons side by side at `y`.
    void buttonRow(int y, std::initializer_list<YZButton*> buttons);

private:
    const QList<KFLabel*>& m_labels;
    int m_next = 0;
    int m_fieldX;
};

} // namespace editing
