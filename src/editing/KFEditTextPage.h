#pragma once
// The text page of the edit panel as the panel sees it: the panel hands it the
// text item, tells it of done, and lets it undo the editing of the item's
// layers on cancel. The text tools register the page (setFactory); without one
// the panel has no text page and its text steps do nothing.
#include "KFTrackMaterialModel.h"

#include <QWidget>

#include <functional>

class KFEditTextPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Done of the text panel.
    virtual void doneButtonAction() = 0;
    // The text item was handed over: the page binds its selected layer.
    virtual void bindTextItem(const KFTrackMaterialModelPtr& model) = 0;
    // Cancel: the item's layers go back to what they were when the panel opened.
    virtual void restoreCaptions(const KFTrackMaterialModelPtr& model) = 0;

    // How the panel makes its text page; create() answers null without one.
    using Factory = std::function<KFEditTextPage*(const QRect& frame, QWidget* parent)>;
    static void setFactory(Factory factory);
    static KFEditTextPage* create(const QRect& frame, QWidget* parent);
};
