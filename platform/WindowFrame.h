#pragma once

#include "WindowMessage.h"

#include <QByteArray>

// One frame of the window protocol on a window socket: a little-endian
// 32-bit length of what follows, then a fixed 44-byte header and the
// copy-data bytes. The layout is written down in docs/architecture.md for
// the maker's other programs.
struct WindowFrame
{
    enum class Kind : quint8 {
        Post = 1,  // deliver, no reply
        Send = 2,  // deliver, answer with a Reply
        Query = 3, // ask the layer about the window (see Query), answer with a Reply
        Reply = 4, // result of a Send or Query
    };
    enum class Query : quint8 { Visible = 1, Minimised = 2, BringToFront = 3, Topmost = 4 };
    enum class Status : quint8 { NoWindow = 0, Delivered = 1 };

    static constexpr int HeaderSize = 44;
    static constexpr int MaxDataSize = 16 * 1024 * 1024;
    static constexpr quint8 Version = 1;

    enum class Parse { Incomplete, Complete, Malformed };

    Kind kind = Kind::Post;
    // Query: which Query; Reply: a Status.
    quint8 detail = 0;
    WindowHandle target = 0;
    // In a Reply, lParam carries the result.
    WindowMessage message;

    QByteArray encode() const;
    // Takes the first frame off the front of buffer. Malformed: a wrong
    // length, version or kind; the stream cannot be trusted after that.
    static Parse take(QByteArray *buffer, WindowFrame *frame);

    static WindowFrame reply(Status status, qint64 result);
};
