#pragma once
// Every generated accessor class: messages, configuration, glossary
// localisation and the stored map of installed glossaries.

#include "engine/registry/accessors/dom_config.h"
#include "engine/registry/accessors/dom_localize.h"
#include "engine/registry/accessors/dom_message.h"
#include "engine/registry/accessors/dom_persist.h"
