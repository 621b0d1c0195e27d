#pragma once
// The text page of the edit panel as the panel sees it: the panel hands it the
// text item and the caption box last pressed, asks it for the current caption's
// text on done, and lets it end or undo the editing of the item's caption
// boxes. The text tools register the page (setFactory); without one the panel
// has no text page and its text steps do nothing.
#include "KFTrackMaterialModel.h"

#include <QWidget>

#include <functional>

class KFEditTextPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Done of the text panel.
    virtual void doneButtonAction() = 0;
    // The text item was handed over: the page binds its selected layer and the
    // last caption box of the item.
    virtual void bindTextItem(const KFTrackMaterialModelPtr& model) = 0;
    // A caption box was pressed (also while the panel is closed).
    virtual void captionBoxPressed(QObject* box) = 0;
    // The text of the caption the page edits now ("" for none).
    virtual QString captionText() const = 0;
    // Hides the caption layer's views and ends the editing of the item's boxes.
    virtual void endCaptionEditing(const KFTrackMaterialModelPtr& model) = 0;
    // Cancel: every caption box of the item takes its parameters as they were
    // when it was selected, then its editing ends.
    virtual void restoreCaptions(const KFTrackMaterialModelPtr& model) = 0;

    // How the panel makes its text page; create() answers null without one.
    using Factory = std::function<KFEditTextPage*(const QRect& frame, QWidget* parent)>;
    static void setFactory(Factory factory);
    static KFEditTextPage* create(const QRect& frame, QWidget* parent);
};
