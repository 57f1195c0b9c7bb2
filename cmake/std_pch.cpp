// The object the shared precompiled header of standard headers is made
// with (see TvoStdPch.cmake).
