-- Dust that drifts down through the cellar's light.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(40)
SetTexture("images/dust.png")

pPosition:Init(fRange(Vec2(380, 0), Vec2(620, 40)))
pVelocity:Init(fRange(Vec2(-6, 20), Vec2(6, 40)))
pColor:Init(Color(1, 1, 1, 0.6))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
Anim(fExpire(fLess(4000, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(8, seconds * 1000))
end
