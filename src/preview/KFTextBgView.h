#pragma once
// The caption-box layer of a preview holder: a transparent view the size of
// its holder. This version only keeps its frame and visibility; the caption
// boxes arrive with the text tools, which replace it.
#include <QWidget>

class KFTextBgView : public QWidget {
    Q_OBJECT
public:
    explicit KFTextBgView(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
};
