// Linked as a JavaScript library (--js-library): Emscripten's own functions that SDL's browser audio calls
// from its inline JavaScript, which cannot name what it needs. HostPlatformWeb.cpp calls kiteSdlNeeds
// once so that they are linked in.
mergeInto(LibraryManager.library, {
    kiteSdlNeeds__deps: ["$autoResumeAudioContext", "$dynCall"],
    kiteSdlNeeds: function () {},
});
