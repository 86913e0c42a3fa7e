#pragma once
#include <QAbstractScrollArea>

#include "platform/events/message_receiver.h"

// The project view every operand belongs to, a scrolling window; it takes posted messages and menu
// commands. The operands know it only as the QObject they post to (OZO_Operand::ownerView).
using OZO_View = ozo::MessageTarget<QAbstractScrollArea>;
