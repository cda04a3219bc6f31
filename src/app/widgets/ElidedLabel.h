// A label that shows each line of its text on one line, cut with "…" where the
// width runs short, so that it never grows taller than its count of lines and
// never holds its window wider. The whole text is its accessible name.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* Parent = nullptr);

    void SetFullText(const QString& Text);
    QString FullText() const { return FFullText; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void ShowElided();

    QString FFullText;
};
