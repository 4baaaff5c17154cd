// A simulated device. This script runs in a thread of its own; "so" is its link to the project.
// Messages from the objects joined to this one arrive in processMessage; what you send with
// so.sendMessage goes out along the lines, so.sendResponse goes back toward the sender.

var timer = -1;
var count = 0;

// The project was connected: the device is there.
function connect() {
    so.trace("connected");
}

// The project is being disconnected.
function disconnect() {
    so.trace("disconnected");
}

// The simulation was started: send a reading every second.
function start() {
    timer = so.timerCreate("tick", "");
    so.timerStartCyclic(timer, 1000);
}

// The simulation was stopped.
function stop() {
    so.timerRemove(timer);
    timer = -1;
}

// Called by the timer created in start().
function tick(param) {
    count++;
    so.sendMessage("count=" + count);
}

// Every message that reaches the device, unless a callback took it.
function processMessage(time, source, payload, metadata) {
    if (payload === "get")
        so.sendResponse("count=" + count);
}

// Callbacks: a message whose payload matches the expression calls the function instead.
so.callbackCreate("^reset$", "onReset");

function onReset(time, source, payload, metadata) {
    count = 0;
}
