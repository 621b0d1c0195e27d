#pragma once
// The time ruler above the tracks: tick marks and time labels for the
// visible part of the timeline, the playhead as a blue marker, and clicks and
// drags that move the playhead. It holds no timeline data: the host sets the
// scale, playhead, scroll offset and length and hears the user's moves.
//
// Drawn with y up from the bottom edge (next to the tracks). A point x on the
// ruler stands for (x + offsetX) / secondWidth seconds; the playhead sits at
// seekShowX = seekTime × secondWidth − offsetX. A change of scale keeps the
// marker where it is and moves the offset instead; that offset (and the
// correction of a negative one) is computed when the scale, playhead or
// offset changes, with the arithmetic the drawing uses, and reported then.
#include <QString>
#include <QWidget>

#include <vector>

class KFTrackRuler;

class KFTrackRulerDelegate {
public:
    virtual ~KFTrackRulerDelegate() = default;
    virtual void trackRulerSeekTimeChanged(KFTrackRuler*, double seconds) = 0;
    virtual void trackRulerOffsetXChanged(KFTrackRuler*, double offsetX) = 0;
};

class KFTrackRuler : public QWidget {
    Q_OBJECT
public:
    explicit KFTrackRuler(QWidget* parent = nullptr);

    KFTrackRulerDelegate* mDelegate() const { return m_delegate; }
    void setMDelegate(KFTrackRulerDelegate* d) { m_delegate = d; }

    double secondWidth() const { return m_secondWidth; }
    // Held within 1 to 240.
    void setSecondWidth(double s);
    double offsetX() const { return m_offsetX; }
    void setOffsetX(double x);
    double seekTime() const { return m_seekTime; }
    void setSeekTime(double t);
    double maxSeekTime() const { return m_maxSeekTime; }
    void setMaxSeekTime(double t) { m_maxSeekTime = t; }
    double seekShowX() const { return m_seekShowX; }

    // The tick step in seconds and its distance in pixels (10 ≤ p < 20)
    // for a scale.
    static void tickStep(double secondWidth, double& step, double& distance);
    struct Tick {
        double x;          // pixels from the left
        long long index;   // tick number from time 0
        bool major;        // every tenth: 10 px long, labelled
        QString label;     // "hh:mm:ss.cc" on major ticks
    };
    // The ticks of a drawing of width w, left to right.
    std::vector<Tick> ticks(double w) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // Corrects a view that would show times before 0, stores the offset that
    // keeps the marker at seekShowX and reports it.
    void settle();

    KFTrackRulerDelegate* m_delegate = nullptr;
    double m_secondWidth = 120;
    double m_offsetX = 0;
    double m_seekTime = 0;
    double m_maxSeekTime = 0;
    double m_seekShowX = 0;
};
