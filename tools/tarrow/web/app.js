// The single-case page: a form built from the server's schema for the chosen
// mode, sent to /v1/explain (or /v1/group when the plug-in cannot explain),
// with the answer's HRGs, flags and errors shown and the errors' fields
// highlighted, and each record's trace as a collapsible tree.
"use strict";

const state = { modes: [], mode: null, explain: true };

function el(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "text") node.textContent = value;
    else if (key === "className") node.className = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? "" : value);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

function setStatus(text, isError) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.className = isError ? "error-text" : "muted";
  status.hidden = !text;
}

// ---- The form ----

const isArray = (field) => field.Type === "stringarray";
const inputFields = (mode) => mode.InputEpisodeFields;
const recordWord = (mode) => (mode.Name === "PCC" || mode.Name === "NCC" ? "day" : "episode");

function fieldInput(field, value, id) {
  const input = el("input", {
    type: "text", id, value: value || "", "data-field": field.Name,
    placeholder: field.date === "true" ? "YYYYMMDD" : "",
    className: field.uppercase === "true" ? "upper" : "",
    autocomplete: "off", spellcheck: "false",
  });
  input.addEventListener("input", () => input.classList.remove("invalid"));
  return input;
}

function arrayList(field, values, idPrefix) {
  const list = el("div", { className: "array", "data-field": field.Name, id: idPrefix });
  const items = el("ol", { className: "items" });
  const addItem = (value) => {
    const index = items.children.length;
    const input = fieldInput(field, value, `${idPrefix}-${index}`);
    const remove = el("button", { type: "button", className: "small", title: "Remove", text: "×",
      onclick: () => { item.remove(); renumber(items, idPrefix); } });
    const item = el("li", {}, input, remove);
    items.append(item);
    return input;
  };
  for (const value of values.length ? values : [""]) addItem(value);
  list.append(items, el("button", { type: "button", className: "small add-item", text: `+ ${field.Name}`,
    onclick: () => addItem("").focus() }));
  return list;
}

function renumber(items, idPrefix) {
  [...items.children].forEach((item, index) => { item.querySelector("input").id = `${idPrefix}-${index}`; });
}

function fieldRow(field, value, idPrefix) {
  const id = `${idPrefix}-${field.Name}`;
  const control = isArray(field) ? arrayList(field, value || [], id) : fieldInput(field, value, id);
  const label = el("label", { for: isArray(field) ? `${id}-0` : id, text: field.Name });
  if (field.required === "true") label.append(el("span", { className: "required", title: "required", text: " *" }));
  return el("div", { className: "field" }, label, control);
}

function episodeCard(values) {
  const mode = state.mode;
  const container = document.getElementById("episodes");
  const index = container.children.length;
  const prefix = `ep${index}`;
  const card = el("fieldset", { className: "episode", "data-index": index, id: prefix });
  const title = `${recordWord(mode)[0].toUpperCase()}${recordWord(mode).slice(1)} ${index + 1}`;
  const remove = el("button", { type: "button", className: "small remove-episode", text: "Remove",
    onclick: () => { card.remove(); renumberEpisodes(); } });
  card.append(el("legend", {}, el("span", { text: title }), remove));
  const fields = el("div", { className: "fields" });
  for (const field of inputFields(mode)) {
    let value = values ? values[field.Name] : undefined;
    if (value === undefined && !values) value = field.Name === "Id" ? String(index + 1) : field.default;
    fields.append(fieldRow(field, value, prefix));
  }
  card.append(fields);
  container.append(card);
  updateEpisodeButtons();
  return card;
}

function renumberEpisodes() {
  const cards = [...document.querySelectorAll("#episodes .episode")];
  const values = cards.map(readEpisode);
  document.getElementById("episodes").replaceChildren();
  for (const value of values) episodeCard(value);
  updateEpisodeButtons();
}

function updateEpisodeButtons() {
  const count = document.querySelectorAll("#episodes .episode").length;
  const add = document.getElementById("add-episode");
  add.textContent = `Add ${recordWord(state.mode)}`;
  add.disabled = count >= state.mode.MaxEpisodes;
  document.querySelectorAll(".remove-episode").forEach((b) => { b.disabled = count <= 1; });
}

// A new episode keeps the fields the schema marks to persist from the last
// one, and counts up those it marks to increment (such as a day's date).
function addEpisode() {
  const cards = document.querySelectorAll("#episodes .episode");
  const last = cards.length ? readEpisode(cards[cards.length - 1]) : null;
  const values = { Id: String(cards.length + 1) };
  for (const field of inputFields(state.mode)) {
    if (field.Name === "Id" || !last) continue;
    if (field.persistOnCopy === "true" && last[field.Name] !== undefined) values[field.Name] = last[field.Name];
    if (field.incrementOnCopy && last[field.Name]) values[field.Name] = increment(last[field.Name], field);
    if (values[field.Name] === undefined && field.default !== undefined) values[field.Name] = field.default;
  }
  if (!last) return episodeCard(null);
  return episodeCard(values);
}

function increment(value, field) {
  const step = Number(field.incrementOnCopy) || 1;
  if (field.date === "true" && /^\d{8}$/.test(value)) {
    const date = new Date(Date.UTC(+value.slice(0, 4), +value.slice(4, 6) - 1, +value.slice(6, 8) + step));
    return date.toISOString().slice(0, 10).replace(/-/g, "");
  }
  return /^-?\d+$/.test(value) ? String(Number(value) + step) : value;
}

function readInputs(container, fields) {
  const values = {};
  for (const field of fields) {
    if (isArray(field)) {
      const list = container.querySelector(`.array[data-field="${field.Name}"]`);
      const items = [...list.querySelectorAll("input")].map((i) => clean(i, field)).filter((v) => v !== "");
      if (items.length) values[field.Name] = items;
    } else {
      const input = container.querySelector(`input[data-field="${field.Name}"]`);
      const value = input ? clean(input, field) : "";
      if (value !== "") values[field.Name] = value;
    }
  }
  return values;
}

function clean(input, field) {
  const value = input.value.trim();
  return field.uppercase === "true" ? value.toUpperCase() : value;
}

const readEpisode = (card) => readInputs(card, inputFields(state.mode));

function buildRequest() {
  const spell = readInputs(document.getElementById("spell-fields"), state.mode.InputSpellFields);
  spell.Episodes = [...document.querySelectorAll("#episodes .episode")].map(readEpisode);
  return { Group: state.mode.Name, Spell: spell };
}

function showMode(name, request) {
  state.mode = state.modes.find((m) => m.Name === name) || state.modes[0];
  document.getElementById("mode").value = state.mode.Name;
  document.getElementById("mode-description").textContent =
    `${state.mode.Description}; up to ${state.mode.MaxEpisodes} ${recordWord(state.mode)}${state.mode.MaxEpisodes > 1 ? "s" : ""}`;
  const spellFields = document.getElementById("spell-fields");
  spellFields.replaceChildren();
  const spell = (request && request.Spell) || {};
  for (const field of state.mode.InputSpellFields) spellFields.append(fieldRow(field, text(spell[field.Name]), "spell"));
  document.getElementById("episodes").replaceChildren();
  const episodes = Array.isArray(spell.Episodes) ? spell.Episodes : null;
  if (episodes && episodes.length) {
    for (const episode of episodes.slice(0, state.mode.MaxEpisodes)) episodeCard(episodeValues(episode));
  } else {
    episodeCard(null);
  }
  document.getElementById("result").hidden = true;
}

const text = (v) => (typeof v === "string" ? v : undefined);

function episodeValues(episode) {
  const values = {};
  for (const field of inputFields(state.mode)) {
    const v = episode ? episode[field.Name] : undefined;
    if (isArray(field)) values[field.Name] = Array.isArray(v) ? v.filter((x) => typeof x === "string") : (text(v) ? [v] : []);
    else values[field.Name] = text(v) !== undefined ? v : "";
  }
  return values;
}

// ---- The answer ----

async function submit() {
  const request = buildRequest();
  document.querySelectorAll(".invalid").forEach((n) => n.classList.remove("invalid"));
  const button = document.getElementById("submit");
  button.disabled = true;
  try {
    let response = state.explain ? await post("/v1/explain", request) : null;
    if (!response || response.status === 501) {
      state.explain = false;
      response = await post("/v1/group", request);
    }
    const body = await response.text();
    let answer;
    try { answer = JSON.parse(body); } catch (e) { answer = null; }
    if (!response.ok || !answer) {
      showFailure(answer && answer.Error ? answer.Error : `the server answered ${response.status}`);
      return;
    }
    showAnswer(answer);
  } catch (e) {
    showFailure(`the server could not be reached (${e.message})`);
  } finally {
    button.disabled = false;
  }
}

function post(path, request) {
  return fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(request) });
}

function showFailure(message) {
  const body = document.getElementById("result-body");
  body.replaceChildren(el("p", { className: "error-text", text: message }));
  document.getElementById("result").hidden = false;
}

function outputTable(record, fields, skip) {
  const table = el("table", { className: "outputs" });
  for (const field of fields) {
    if (skip.includes(field.Name)) continue;
    const value = record[field.Name];
    if (value === undefined) continue;
    const shown = Array.isArray(value) ? value.join("; ") : String(value);
    table.append(el("tr", { "data-field": field.Name },
      el("th", { text: field.Name }), el("td", { text: shown || "—", className: field.Name === "HRG" ? "hrg" : "" })));
  }
  return table;
}

function errorList(errors, highlight) {
  if (!Array.isArray(errors) || !errors.length) return null;
  const list = el("ul", { className: "errors" });
  for (const error of errors) {
    const place = error.Index !== undefined && error.Index !== "" ? `[${error.Index}]` : "";
    const value = error.Value ? ` '${error.Value}'` : "";
    const item = el("li", { className: "error", text: `${error.Field}${place}: ${error.Message}${value}` });
    const targets = highlight(error);
    if (targets.length) {
      item.classList.add("linked");
      item.title = "Show the field";
      item.addEventListener("click", () => { targets[0].focus(); targets[0].scrollIntoView({ block: "center" }); });
    }
    targets.forEach((t) => t.classList.add("invalid"));
    list.append(item);
  }
  return list;
}

// The inputs an error names: the element at its index for an array field.
function fieldInputs(container, error) {
  if (!container) return [];
  const list = container.querySelector(`.array[data-field="${error.Field}"]`);
  if (list) {
    const inputs = [...list.querySelectorAll("input")];
    const index = Number.parseInt(error.Index, 10);
    if (!Number.isNaN(index)) {
      // The form leaves empty elements out of the request, so count filled ones.
      const filled = inputs.filter((i) => i.value.trim() !== "");
      return filled[index] ? [filled[index]] : inputs.slice(0, 1);
    }
    return inputs.slice(0, 1);
  }
  const input = container.querySelector(`input[data-field="${error.Field}"]`);
  return input ? [input] : [];
}

function showAnswer(answer) {
  const mode = state.mode;
  const body = document.getElementById("result-body");
  body.replaceChildren();
  if (Object.keys(answer).length === 0) {
    body.append(el("p", { className: "error-text", text: "The plug-in could not use this request (it answered {})." }));
    document.getElementById("result").hidden = false;
    return;
  }
  const cards = [...document.querySelectorAll("#episodes .episode")];
  const spellBox = el("div", { className: "record spell-result", id: "result-spell" });
  spellBox.append(el("h3", {}, el("span", { text: "Spell " }), badge(answer.Success)));
  if (!mode.HideSpellOutput) spellBox.append(outputTable(answer, mode.OutputSpellFields, ["Id", "Errors"]));
  const spellErrors = errorList(answer.Errors, (error) => {
    const own = fieldInputs(document.getElementById("spell-fields"), error);
    if (own.length) return own;
    return cards.flatMap((card) => fieldInputs(card, error));
  });
  if (spellErrors) spellBox.append(spellErrors);
  if (answer.Trace) spellBox.append(traceTree(answer.Trace, "Spell trace"));
  body.append(spellBox);

  (answer.Episodes || []).forEach((episode, index) => {
    const box = el("div", { className: "record episode-result", id: `result-episode-${index}` });
    box.append(el("h3", {}, el("span", { text: `${recordWord(mode)} ${index + 1} (Id ${episode.Id || "—"}) ` }),
      badge(episode.Success)));
    box.append(outputTable(episode, mode.OutputEpisodeFields, ["Id", "Errors"]));
    const errors = errorList(episode.Errors, (error) => fieldInputs(cards[index], error));
    if (errors) box.append(errors);
    if (episode.Trace) box.append(traceTree(episode.Trace, "Trace"));
    body.append(box);
  });
  if (!state.explain) body.append(el("p", { className: "muted", text: "This plug-in cannot explain its answers; no trace is shown." }));
  document.getElementById("result").hidden = false;
}

function badge(success) {
  return el("span", { className: success ? "badge ok" : "badge failed", text: success ? "grouped" : "failed" });
}

// The trace: one row per step, each opening onto what it looked up, tried and set.
function traceTree(steps, title) {
  const root = el("details", { className: "trace" });
  root.append(el("summary", { text: `${title} (${steps.length} step${steps.length === 1 ? "" : "s"})` }));
  const list = el("ol", { className: "steps" });
  for (const step of steps) {
    const shown = (v) => (Array.isArray(v) ? v.join("; ") : v === "" ? '""' : v);
    const sets = step.Sets ? Object.entries(step.Sets).map(([k, v]) => `${k} = ${shown(v)}`) : [];
    const summary = el("summary", {}, el("span", { className: "stage", text: step.Stage || "step" }),
      sets.length ? el("span", { className: "sets", text: ` sets ${sets.join(", ")}` }) : null);
    const rest = Object.entries(step).filter(([k]) => k !== "Stage" && k !== "Sets");
    // A step that did nothing more than run has nothing to open.
    const node = rest.length ? el("details", { className: "step" }, summary, valueTree(Object.fromEntries(rest)))
                             : el("div", { className: "step plain" }, ...summary.childNodes);
    list.append(el("li", {}, node));
  }
  root.append(list);
  return root;
}

function valueTree(value) {
  if (Array.isArray(value)) {
    const list = el("ol", { className: "tree" });
    value.forEach((item, i) => list.append(el("li", {}, nested(`${i + 1}`, item))));
    return list;
  }
  if (value && typeof value === "object") {
    const list = el("ul", { className: "tree" });
    for (const [key, item] of Object.entries(value)) list.append(el("li", {}, nested(key, item)));
    return list;
  }
  return el("span", { className: "leaf", text: String(value) });
}

function nested(key, item) {
  if (item && typeof item === "object") {
    const size = Array.isArray(item) ? `${item.length}` : "";
    const node = el("details", { className: "node" });
    node.append(el("summary", {}, el("span", { className: "key", text: key }),
      el("span", { className: "muted", text: size ? ` (${size})` : "" }), inlineSummary(item)));
    node.append(valueTree(item));
    return node;
  }
  const span = el("span", {}, el("span", { className: "key", text: `${key}: ` }));
  span.append(el("span", { className: typeof item === "boolean" ? (item ? "yes" : "no") : "leaf", text: String(item) }));
  return span;
}

// A line that says what a folded object holds: its plain members, briefly.
function inlineSummary(item) {
  if (Array.isArray(item)) return null;
  const plain = Object.entries(item).filter(([, v]) => v === null || typeof v !== "object").slice(0, 4);
  if (!plain.length) return null;
  return el("span", { className: "muted", text: "  " + plain.map(([k, v]) => `${k} ${v}`).join(" · ") });
}

// ---- Request JSON out and in ----

function copyJson() {
  const textarea = document.getElementById("json");
  textarea.value = JSON.stringify(buildRequest(), null, 2);
  document.getElementById("json-panel").open = true;
  textarea.select();
  const message = document.getElementById("json-message");
  if (navigator.clipboard && window.isSecureContext) {
    navigator.clipboard.writeText(textarea.value).then(
      () => { message.textContent = "Copied to the clipboard."; },
      () => { message.textContent = "Selected: copy it with Ctrl+C."; });
  } else {
    message.textContent = document.execCommand && document.execCommand("copy") ? "Copied to the clipboard." : "Selected: copy it with Ctrl+C.";
  }
}

function pasteJson() {
  const message = document.getElementById("json-message");
  let request;
  try {
    request = JSON.parse(document.getElementById("json").value);
  } catch (e) {
    message.textContent = `Not JSON: ${e.message}`;
    return;
  }
  const mode = request && typeof request.Group === "string" ? state.modes.find((m) => m.Name === request.Group) : null;
  if (!mode) {
    message.textContent = "The JSON needs a \"Group\" naming one of the modes.";
    return;
  }
  showMode(mode.Name, request);
  message.textContent = `Loaded a ${mode.Name} request.`;
}

// ---- Start ----

async function start() {
  let response;
  try {
    response = await fetch("/v1/schema");
  } catch (e) {
    setStatus(`The server could not be reached (${e.message}).`, true);
    return;
  }
  if (response.status === 503) {
    setStatus("The server is preparing its reference data…");
    setTimeout(start, 1000);
    return;
  }
  if (!response.ok) {
    setStatus(`The schema could not be read (status ${response.status}).`, true);
    return;
  }
  const schema = await response.json();
  state.modes = (schema.SpellEpisode && schema.SpellEpisode.Modes) || [];
  const select = document.getElementById("mode");
  for (const mode of state.modes) select.append(el("option", { value: mode.Name, text: `${mode.Name}: ${mode.Description}` }));
  select.addEventListener("change", () => showMode(select.value, null));
  document.getElementById("add-episode").addEventListener("click", () => {
    const card = addEpisode();
    const first = card.querySelector("input");
    if (first) first.focus();
  });
  document.getElementById("submit").addEventListener("click", submit);
  document.getElementById("clear").addEventListener("click", () => showMode(state.mode.Name, null));
  document.getElementById("copy-json").addEventListener("click", copyJson);
  document.getElementById("paste-json").addEventListener("click", pasteJson);
  document.getElementById("case").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.target.tagName === "INPUT") { event.preventDefault(); submit(); }
  });
  showMode(state.modes.length ? state.modes[0].Name : null, null);
  setStatus("");
  document.getElementById("app").hidden = false;
}

start();
