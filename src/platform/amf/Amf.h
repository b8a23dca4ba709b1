#pragma once

// The AMF module in one include: values, the AMF0 and AMF3 codecs, remoting packets, the class-alias
// registry and the readable text form.

#include "platform/amf/Amf0Decoder.h"
#include "platform/amf/Amf0Encoder.h"
#include "platform/amf/Amf3Decoder.h"
#include "platform/amf/Amf3Encoder.h"
#include "platform/amf/Array.h"
#include "platform/amf/ClassRegistry.h"
#include "platform/amf/Dictionary.h"
#include "platform/amf/Inspect.h"
#include "platform/amf/Object.h"
#include "platform/amf/Packet.h"
#include "platform/amf/Record.h"
#include "platform/amf/Result.h"
#include "platform/amf/Value.h"
#include "platform/amf/Vector.h"
