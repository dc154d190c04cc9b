// The walk to a block's closing line.
#include "core/cursor.h"

#include "core/session.h"

LineNode* block_end(LineNode* start, int token) {
    LineNode* end = start ? start->next : nullptr;
    while (end && end->token != token) end = end->next;
    return end;
}

void finish_block(Session& session, LineNode* end) {
    if (end) session.node = end;
    else
        while (session.node && session.node->next) session.node = session.node->next;
}
