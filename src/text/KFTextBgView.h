#pragma once
// KFTextBgView: the caption layer laid over a preview picture. It draws
// nothing and takes no presses: they go on to the preview behind.

#include <QWidget>

class KFTextBgView : public QWidget {
    Q_OBJECT
public:
    explicit KFTextBgView(QWidget* parent = nullptr);
    ~KFTextBgView() override;
};
