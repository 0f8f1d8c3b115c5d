#pragma once

#include <QPoint>

namespace kalvor {

class Clock;
class EventStore;
class MailSystem;
namespace platform {
class QtLocaleText;
}

// What the event editor needs of the main window: the events, the clock, the locale, the mail
// system and the place where the editor opens.
class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual EventStore& eventStore() = 0;
    virtual const Clock& clock() const = 0;
    virtual const platform::QtLocaleText& localeText() const = 0;
    virtual MailSystem& mailSystem() = 0;

    // The editor's top-left corner in twips.
    virtual QPoint editorPosition() const = 0;
    virtual void setEditorPosition(QPoint twips) = 0;
};

} // namespace kalvor
