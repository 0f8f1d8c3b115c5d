#include "eventdraft.h"

#include "recordtext.h"

#include <cmath>
#include <span>

namespace kalvor {

namespace {

// Stores a text in its field, or says why it cannot be stored exactly.
std::optional<std::string> storeExactly(std::span<char> field, const std::string& utf8, const char* name) {
    const FieldFit fit = storeFieldText(field, utf8);
    if (!fit.lossless)
        return std::string("The ") + name + " holds characters that Kalvor cannot store. Please replace them.";
    if (fit.excess > 0)
        return std::string("The ") + name + " is " + std::to_string(fit.excess) + " character" +
               (fit.excess == 1 ? "" : "s") + " too long: Kalvor stores at most " + std::to_string(field.size()) +
               (utf8.find('\n') == std::string::npos ? "" : ", a line break counting as two") + ". Please shorten it.";
    return std::nullopt;
}

// Nothing but white space, as a one-line edit box shows it.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

ComposedEvent refused(std::string why) {
    return {std::nullopt, std::move(why)};
}

} // namespace

ComposedEvent composeEvent(const EventDraft& draft) {
    eventrec record;
    record.action = static_cast<std::int16_t>(draft.action);
    if (blank(draft.description))
        return refused("You must have a description!");
    record.when = draft.when;
    if ((draft.days & 127) == 127)
        return refused("You cannot exclude ALL days");
    record.days = static_cast<unsigned char>(draft.days & 127);

    // A count the record cannot hold, or one that would never move the event on, is refused.
    const double count = std::nearbyint(draft.count);
    if (!(count >= -32768 && count <= 32767) || (draft.unit != Once && count < 1))
        return refused(draft.unit == Once ? "The repeat count must be a whole number from -32768 to 32767!"
                                          : "The repeat count must be a whole number from 1 to 32767!");
    record.occ = static_cast<std::int16_t>(count);
    record.rep = static_cast<std::int16_t>(draft.unit + (draft.runIfMissed ? kRunIfMissed : 0));

    // Every text goes into the file as Windows-1252; nothing the user typed is silently changed.
    if (auto why = storeExactly(record.desc, draft.description, "description"))
        return refused(*why);
    switch (draft.action) {
    case SendMail:
        if (draft.recipients.empty())
            return refused("You must have a recipient in the To list!");
        // What cannot be stored whole is refused before any address is looked up: a list cut short
        // could end in another, valid address.
        if (auto why = storeExactly(record.txt, withCrLf(draft.text), "message text"))
            return refused(*why);
        if (auto why = storeExactly(record.extra, draft.recipients, "recipient list"))
            return refused(*why);
        break;
    case DisplayMessage:
        if (auto why = storeExactly(record.txt, withCrLf(draft.text), "message text"))
            return refused(*why);
        break;
    default:
        if (blank(draft.commandLine))
            return refused("You must have a command line to run!");
        if (auto why = storeExactly(record.txt, draft.commandLine, "command line"))
            return refused(*why);
        if (auto why = storeExactly(record.extra, programSettingsText(draft.styleDigit, draft.directory),
                                    "starting directory"))
            return refused(*why);
        break;
    }
    return {record, {}};
}

} // namespace kalvor
