// A test script. "to" is the test object, "so" the script host. Build the tests in connect(); start() runs
// a series of the ticked tests; messages from the objects joined to the test object reach the running tests'
// conditions first and then processMessage below.

// The project was connected: build the tree of tests.
function connect() {
    to.setTestName("My test");
    to.setDutName("My device");

    // A test calls its function, then waits up to 2000 ms for its conditions: "PONG" passes, "ERR" fails.
    to.createTest("Ping", "sendPing", 2000).createCondition(2000, "Answer", "^PONG$", "^ERR");

    // A test without conditions waits for passed() or failed() from the script.
    to.createTest("Check", "check", 1000);
}

// The project was started: a new series of runs.
function start() {
    to.prepareRestart();
    to.start();
}

// The project is being stopped.
function stop() {
}

// The project is being disconnected.
function disconnect() {
}

function sendPing(testIndex) {
    so.sendMessage("PING");
}

function check(testIndex) {
    to.getTest(testIndex).passed("checked");
}

// Every message that reaches the test object, unless a callback took it.
function processMessage(time, source, payload, metadata) {
}

// The last run of the series has ended: write the HTML report.
function testsFinished(totalRuns, failedRuns) {
    to.generateHtmlReport();
}
