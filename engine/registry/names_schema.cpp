/*
 * Hands out the embedded schema text and has the registry parse it as XML.
 */
#include "engine/registry/server_reg.h"

extern const unsigned char kNamesSchemaText[];

const char* GetEmbeddedNamesSchema() { return reinterpret_cast<const char*>(kNamesSchemaText); }

IBServerReg* BuildEmbeddedNamesTree() { return GetSR()->name_from_xml(GetEmbeddedNamesSchema()); }
