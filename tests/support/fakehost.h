/*
 * Fakes for what the scheduler talks to, each recording what it was told so tests can check it: a
 * hand-set clock, the host window, message boxes, a program starter and a mail system. After
 * watch(), FakeHost observes an EventStore and keeps its own row order and shown texts in step
 * with the store's change notices. RecordingMail logs its calls in order, can throw MailError at a
 * chosen step, and can hold a send until the test finishes it.
 */
#pragma once

#include "engine/clock.h"
#include "engine/displaytext.h"
#include "engine/eventstore.h"
#include "engine/hostwindow.h"
#include "engine/listkey.h"
#include "engine/mailsystem.h"
#include "engine/messageboxes.h"
#include "engine/programstarter.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Fakes of what the scheduler talks to, recording what it was told.

struct FakeClock : kalvor::Clock {
    // Tests move time by assigning this directly; now() returns it unchanged.
    kalvor::LocalSeconds time = 0;
    kalvor::LocalSeconds now() const override { return time; }
};

// The main window as the scheduler sees it, with a list that follows the store as the real one does.
struct FakeHost : kalvor::HostWindow, kalvor::EventStore::Observer {
    struct Item {
        std::string key;
        std::string nextOccurrence;
    };
    std::string status = "Kalvor!";
    std::string trayTip;
    bool timerEnabled = false;
    int timerInterval = 0;
    int resets = 0;

    // Must come before any change notice, because eventsChanged and items dereference store and
    // locale, which are null until then. Both must outlive this host.
    void watch(kalvor::EventStore& watched, const kalvor::LocaleText& shownIn) {
        store = &watched;
        locale = &shownIn;
        watched.setObserver(this);
    }
    void setStatusText(const std::string& text) override { status = text; }
    void setTrayTip(const std::string& text) override { trayTip = text; }
    void setTimerEnabled(bool enabled) override { timerEnabled = enabled; }
    void setTimerInterval(int milliseconds) override { timerInterval = milliseconds; }
    // A reset rebuilds the rows in the order of store->ids() and recomputes every text. Otherwise
    // removals are applied first, then changes, then additions, and each added id goes to the end
    // of the rows.
    void eventsChanged(const kalvor::EventStore::Changes& changes) override {
        if (changes.reset) {
            ++resets;
            rows = store->ids();
            texts.clear();
            for (const kalvor::EventId id : rows)
                texts[id] = shown(id);
            return;
        }
        // std::erase drops every occurrence of the id from the rows.
        for (const kalvor::EventId id : changes.removed) {
            std::erase(rows, id);
            texts.erase(id);
        }
        for (const kalvor::EventId id : changes.changed)
            texts[id] = shown(id);
        for (const kalvor::EventId id : changes.added) {
            rows.push_back(id);
            texts[id] = shown(id);
        }
    }
    // The list's items in their order: key and "Next Occurrence".
    std::vector<Item> items() const {
        std::vector<Item> out;
        for (const kalvor::EventId id : rows)
            out.push_back({kalvor::keyOf(store->recordNumber(id)), texts.at(id)});
        return out;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const Item& item : items())
            out.push_back(item.key);
        return out;
    }

private:
    // The text is whatever displayText makes of the event's time in the locale given to watch().
    std::string shown(kalvor::EventId id) const { return kalvor::displayText(store->when(id), *locale); }
    kalvor::EventStore* store = nullptr;
    const kalvor::LocaleText* locale = nullptr;
    std::vector<kalvor::EventId> rows;
    std::unordered_map<kalvor::EventId, std::string> texts;
};

struct RecordingMessages : kalvor::MessageBoxes {
    struct Shown {
        std::string text;
        std::string title;
        int style;
    };
    std::vector<Shown> shown;
    // Lets a test act while the box is open, for example firing a timer, as events can run under a
    // real modal box.
    std::function<void()> whileOpen; // runs while the box is "on screen"

    kalvor::MessageAnswer show(const std::string& text, const std::string& title, int style) override {
        shown.push_back({text, title, style});
        if (whileOpen)
            whileOpen();
        // Every box is answered Ok, whatever its style.
        return kalvor::MessageAnswer::Ok;
    }
};

struct FakeStarter : kalvor::ProgramStarter {
    struct Started {
        std::string commandLine;
        std::string directory;
        int windowStyle;
    };
    std::vector<Started> started;
    // Setting this false makes start report failure; the call is still recorded.
    bool succeed = true;

    bool start(const std::string& commandLine, const std::string& directory, int windowStyle) override {
        started.push_back({commandLine, directory, windowStyle});
        return succeed;
    }
};

// Logs each call as "name" or "name:argument"; throws at the call named failAt (and, with
// failOnName, only for that recipient). The address book, when opened, sets bookResult.
struct RecordingMail : kalvor::MailSystem {
    std::vector<std::string> calls;
    std::string failAt;
    std::string failOnName;
    std::vector<std::string> recipients;
    std::vector<std::string> bookResult;

    void signOn() override { call("signOn"); }
    void attachSession() override { call("attachSession"); }
    void compose() override {
        call("compose");
        // Each compose starts a message with no recipients.
        recipients.clear();
    }
    void setRecipient(int slot, const std::string& name) override {
        call("setRecipient", std::to_string(slot) + "=" + name);
        // Grows the list so the slot fits, leaving gaps as empty names. setRecipient(2, "A") on an
        // empty list gives {"", "", "A"}.
        recipients.resize(std::max<std::size_t>(recipients.size(), static_cast<std::size_t>(slot) + 1));
        recipients[static_cast<std::size_t>(slot)] = name;
    }
    int recipientCount() const override { return static_cast<int>(recipients.size()); }
    std::string recipientName(int slot) const override { return recipients.at(static_cast<std::size_t>(slot)); }
    // at() throws out_of_range for a slot that was never set. The name, not the slot, is logged.
    void resolveName(int slot) override { call("resolveName", recipients.at(static_cast<std::size_t>(slot))); }
    void showAddressBook() override {
        call("showAddressBook");
        // Replaces the recipients with bookResult, as if the user had picked them in the book.
        recipients = bookResult;
    }
    void setSubject(const std::string& subject) override { call("setSubject", subject); }
    void setBody(const std::string& body) override { call("setBody", body); }
    // Sends at once, or (with holdSends) when the test calls finishSend().
    void send(SendDone done) override {
        call("send");
        // onSend runs before the completion, so a test can look at the state at the moment of
        // sending.
        if (onSend)
            onSend();
        if (holdSends)
            pending = std::move(done);
        else
            done(std::nullopt);
    }
    // Must follow a send held with holdSends. pending is cleared before done runs, so done may
    // start another send and be held again.
    void finishSend(const std::optional<Failure>& failure = std::nullopt) {
        SendDone done = std::move(pending);
        pending = nullptr;
        done(failure);
    }
    bool holdSends = false;
    SendDone pending;
    std::function<void()> onSend;
    void signOff() override { call("signOff"); }

private:
    void call(const std::string& name, const std::string& argument = {}) {
        calls.push_back(argument.empty() ? name : name + ":" + argument);
        // The call is logged before it throws, so the failing step is the last entry in calls.
        // With failAt "resolveName" and failOnName "Bob", only Bob's slot throws.
        if (name == failAt && (failOnName.empty() || argument == failOnName))
            throw kalvor::MailError("the server said no at " + name);
    }
};
