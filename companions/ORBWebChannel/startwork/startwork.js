// The start-work page: the applications of the workbench's application
// channels, and the text commands of the main window.
(function () {
    "use strict";
    var frame = window.ORBFrame;
    var filter = "";
    var highlighted = "";

    function byId(id) { return document.getElementById(id); }

    function notice(text) {
        var box = byId("notice");
        box.textContent = text;
        box.hidden = false;
        clearTimeout(notice.timer);
        notice.timer = setTimeout(function () { box.hidden = true; }, 3000);
    }

    function applications() {
        if (!frame) return [];
        try { return JSON.parse(frame.applications()); } catch (e) { return []; }
    }

    function matches(app, name) {
        return app.name.toLowerCase() === name.toLowerCase() || app.title === name;
    }

    function card(app) {
        var item = document.createElement("div");
        item.className = "app" + (app.installed ? " installed" : "") + (highlighted && matches(app, highlighted) ? " highlight" : "");
        item.setAttribute("data-name", app.name);
        var top = document.createElement("div");
        top.className = "top";
        var icon = document.createElement("div");
        icon.className = "icon";
        icon.textContent = app.title.charAt(0);
        var text = document.createElement("div");
        var name = document.createElement("div");
        name.className = "name";
        name.textContent = app.title;
        var state = document.createElement("div");
        state.className = "state";
        state.textContent = app.installed ? "已安装 · 版本 " + app.version : "未安装";
        text.appendChild(name);
        text.appendChild(state);
        top.appendChild(icon);
        top.appendChild(text);
        var action = document.createElement("button");
        action.type = "button";
        action.className = "action";
        action.textContent = app.installed ? "打开" : "安装";
        action.onclick = function (event) {
            event.stopPropagation();
            if (app.installed) open(app.name); else install(app.name);
        };
        if (app.installed) item.onclick = function () { open(app.name); };
        item.appendChild(top);
        item.appendChild(action);
        return item;
    }

    function render() {
        var list = byId("apps");
        list.innerHTML = "";
        var shown = applications().filter(function (app) { return !filter || matches(app, filter); });
        shown.forEach(function (app) { list.appendChild(card(app)); });
        byId("empty").hidden = shown.length > 0;
        byId("showAll").hidden = !filter;
        byId("listTitle").textContent = filter ? "应用：" + filter : "全部应用";
    }

    function open(name) {
        if (frame && frame.openApp(name)) notice("正在打开 " + name);
        else notice(name + " 尚未安装，请先安装");
    }

    function install(name) {
        if (frame && frame.installApp(name)) notice("已交给软件管家安装 " + name);
        else notice("无法安装 " + name);
    }

    function setUser(name) {
        byId("greeting").textContent = name ? "您好，" + name : "未登录";
        byId("login").hidden = !!name;
    }

    function afterPrefix(text, prefix, anyCase) {
        var at = anyCase ? text.toLowerCase().indexOf(prefix.toLowerCase()) : text.indexOf(prefix);
        return at < 0 ? null : text.substring(at + prefix.length).trim();
    }

    // The main window's text commands; see docs/architecture.md.
    function onCommand(text) {
        var rest;
        if (text === "autoLogin") { setUser(frame ? frame.userName() : ""); return; }
        if (text === "logOut") { setUser(""); return; }
        if ((rest = afterPrefix(text, "OpenApp|", false)) !== null) {
            highlighted = rest; render(); open(rest); return;
        }
        if ((rest = afterPrefix(text, "ShowApp|", true)) !== null) {
            filter = rest; highlighted = rest; render(); return;
        }
        if (afterPrefix(text, "ShowAllApp", true) !== null) {
            filter = ""; highlighted = ""; render(); return;
        }
        if ((rest = afterPrefix(text, "SoftWareInstallOver:", false)) !== null) {
            highlighted = rest; render();
            // Named by its title, and only when it is one of the page's.
            var installed = applications().filter(function (app) { return matches(app, rest); })[0];
            if (installed) notice(installed.title + " 安装完成");
            return;
        }
    }

    byId("login").onclick = function () { if (frame) frame.login(); };
    byId("showAll").onclick = function (event) { event.preventDefault(); onCommand("ShowAllApp"); };
    if (frame) {
        frame.commandReceived.connect(onCommand);
        frame.pageActivated.connect(render);
    }
    window.startWork = { command: onCommand, render: render };
    render();
})();
