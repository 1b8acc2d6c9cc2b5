#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "app/Messages.h"

namespace orv::test {

// Records every box instead of showing it; questions get a preset answer.
class RecordingMessages final : public app::Messages {
public:
    struct Box {
        QString icon;  // "error", "warning", "info", "plain"
        QString text;
        QString caption;
    };

    void error(const QString& text, const QString& caption) override { show({"error", text, caption}); }
    void warning(const QString& text, const QString& caption) override { show({"warning", text, caption}); }
    void info(const QString& text, const QString& caption) override { show({"info", text, caption}); }
    void plain(const QString& text, const QString& caption) override { show({"plain", text, caption}); }
    bool confirm(const QString& text) override
    {
        questions.push_back(text);
        return confirmAnswer;
    }

    std::size_t count(const QString& icon) const
    {
        std::size_t n = 0;
        for (const Box& b : boxes)
            n += b.icon == icon ? 1 : 0;
        return n;
    }

    std::vector<Box> boxes;
    QStringList questions;
    bool confirmAnswer = true;
    // Runs while the box is "open", before the call returns: what the window looks like then.
    std::function<void(const Box&)> onBox;

private:
    void show(Box box)
    {
        boxes.push_back(box);
        if (onBox)
            onBox(box);
    }
};

}  // namespace orv::test
