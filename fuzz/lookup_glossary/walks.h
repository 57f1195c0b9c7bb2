/*
 * Declares the one entry point that takes an already attached search through its walks.
 */
#pragma once

#include "engine/glossary/search/glossary_search.h"

void ExerciseWalks(CGlossarySearch& search);
