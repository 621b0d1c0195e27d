#pragma once
// SJProgressSlider: a slider assembled from three picture views: the track
// ("slider"), the filled part ("move") and the knob ("ico_an"). Reports press,
// drag and release with its progress to sjDelegate; ignores the mouse while
// disable is set. A maxValue of 0 puts the knob at the start (no division by 0).

#include <QRect>
#include <QWidget>

#include <cstdint>

class KFImageView;
class SJProgressSlider;

class SJProgressSliderDelegate {
public:
    virtual ~SJProgressSliderDelegate() = default;
    virtual void actionMouseDownForProgressSliderBlock(SJProgressSlider* s, float progress) { (void)s; (void)progress; }
    virtual void actionProgressForProgressSliderBlock(SJProgressSlider* s, float progress) { (void)s; (void)progress; }
    virtual void actionMouseUpForProgressSliderBlock(SJProgressSlider* s, float progress) { (void)s; (void)progress; }
};

class SJProgressSlider : public QWidget {
    Q_OBJECT
public:
    explicit SJProgressSlider(QWidget* parent = nullptr);
    // Made with its frame, so the three parts are laid out for that size.
    SJProgressSlider(const QRect& frame, QWidget* parent);

    int64_t minValue = 0;
    int64_t maxValue = 0;
    bool disable = false;
    SJProgressSliderDelegate* sjDelegate = nullptr;

    KFImageView* tickMarkView() const { return m_knob; }

    float progress() const { return m_progress; }
    void setProgress(float p);
    void setTickrefresh(bool on);

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void build();
    void dragTo(double localX);
    KFImageView* m_back;
    KFImageView* m_tint;
    KFImageView* m_knob;
    float m_progress = 0;
    bool m_tickrefresh = false;
};
