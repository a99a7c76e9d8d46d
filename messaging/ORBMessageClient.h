#pragma once

#include "ORBMessageID.h"

#include <QString>

class ORBAbstractMessageListener;

// How any process talks to the message centre: control commands sent as
// copy-data to the hub's hidden window (found by its window property), the
// command number as the data tag and UTF-8 text as the data.
namespace ORBMessageClient {

enum Command : int {
    RegisterListener = 1,     // {"ORBMessageIDList": "id;id;", "ORBListenerGuid": guid}
    UnregisterListener = 2,   // guid
    EnableListener = 3,       // guid
    DisableListener = 4,      // guid
    SendMessage = 5,          // {"ORBMessageID", "ORBMessageBody", "ORBMessageSendType"}
    AddMessageID = 6,         // {"ORBMessageID", "ORBListenerGuid"}
    RegisterInProcess = 7,    // the listener's address, in the hub's own process
    UnregisterInProcess = 8,  // the same
};

constexpr int TimeoutMs = 5000;
inline const QString HubMutexName = QStringLiteral("ORBMessageCenter-{25AC76F0-A9F8-40FC-B2D1-0BEEF6070C38}");
inline const QString ControlWindowProperty = QStringLiteral("ORBMessage_Center_Prop");

// True when the hub took the command and answered non-zero.
bool sendToCenter(int command, const QString &text, int timeoutMs);
// Publishes a message; false (with a trace) when no hub runs.
bool sendMessage(const ORBMessageID &id, const QString &body);
bool registerListener(ORBAbstractMessageListener *listener);
void unregisterListener(ORBAbstractMessageListener *listener);
// Maps one more identifier to a registered listener.
bool addMessageID(ORBAbstractMessageListener *listener, ORBMessageID id);

// The trace text of this thread's last failed call, for tools that show it.
QString lastFailure();

} // namespace ORBMessageClient
