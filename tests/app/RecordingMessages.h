#pragma once

#include <QString>
#include <QStringList>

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

    void error(const QString& text, const QString& caption) override { boxes.push_back({"error", text, caption}); }
    void warning(const QString& text, const QString& caption) override { boxes.push_back({"warning", text, caption}); }
    void info(const QString& text, const QString& caption) override { boxes.push_back({"info", text, caption}); }
    void plain(const QString& text, const QString& caption) override { boxes.push_back({"plain", text, caption}); }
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
};

}  // namespace orv::test
